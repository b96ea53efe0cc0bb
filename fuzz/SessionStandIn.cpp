#include "Session/Global.h"

// The session members the token reply writes, kept in this process alone: a
// run hands nothing over to other programs and needs no keychain.
namespace {

QString g_accessToken;
QString g_refreshToken;

}  // namespace

QString Global::SAMLToken() { return g_accessToken; }
void Global::setSAMLToken(const QString& value) { g_accessToken = value; }
QString Global::RefreshToken() { return g_refreshToken; }
void Global::setRefreshToken(const QString& value) { g_refreshToken = value; }
void Global::handOverSession() {}
void Global::setTypeOfLogin(LoginType) {}
QString Global::maskText() { return QStringLiteral("<masked>"); }
