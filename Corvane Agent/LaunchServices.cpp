// GIO first: its headers name struct members "signals", which Qt defines as a keyword.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "LaunchServices.h"

#include <memory>

namespace {

// Releases the one reference a GIO call handed over. unique_ptr skips the deleter for null, so no
// check is needed here.
struct GUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// GIO files scheme handlers under a pseudo content type: "corvapp" becomes
// "x-scheme-handler/corvapp".
QByteArray contentType(const QString& scheme)
{
    return QByteArrayLiteral("x-scheme-handler/") + scheme.toUtf8();
}

QString idOf(GAppInfo* application)
{
    // GIO may give no id for an application; the result is then a null string.
    return QString::fromUtf8(g_app_info_get_id(application));
}

}  // namespace

QStringList LaunchServices::applicationsForURLScheme(const QString& scheme)
{
    QStringList ids;
    GList* applications = g_app_info_get_all_for_type(contentType(scheme).constData());
    for (GList* item = applications; item; item = item->next)
        ids.append(idOf(G_APP_INFO(item->data)));
    // The caller owns both the list and its elements, so both are released, after the ids were
    // copied out. An empty list is a null pointer, which is fine here.
    g_list_free_full(applications, g_object_unref);
    return ids;
}

std::optional<QString> LaunchServices::defaultApplicationForURLScheme(const QString& scheme)
{
    const std::unique_ptr<GAppInfo, GUnref> application(
        g_app_info_get_default_for_type(contentType(scheme).constData(), FALSE));
    if (!application)
        return std::nullopt;
    return idOf(application.get());
}

bool LaunchServices::setDefaultApplicationForURLScheme(const QString& bundleIdentifier, const QString& scheme)
{
    const std::unique_ptr<GDesktopAppInfo, GUnref> application(
        g_desktop_app_info_new(bundleIdentifier.toUtf8().constData()));
    if (!application)
        return false;
    GError* error = nullptr;
    const gboolean stored =
        g_app_info_set_as_default_for_type(G_APP_INFO(application.get()), contentType(scheme).constData(), &error);
    // Takes ownership of the error GIO sets on failure, so it is freed on return; on success it is
    // null.
    const std::unique_ptr<GError, GErrorFree> failure(error);
    return stored;
}
