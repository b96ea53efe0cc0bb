#include "UI/WebViews.h"

#include "Session/Global.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

#include <dlfcn.h>

namespace {

const QString kTag = QStringLiteral("UI:WEB");
const QString kLibrary = QStringLiteral("libCorvaneCoreServicesWeb.so.1");
const char* const kEntry = "corvane_web_views";

std::shared_ptr<const WebViews> g_views;

// The folder of this library: the libraries of web windows lie beside it.
QString libraryFolder()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

void deleteSharedContext()
{
    delete qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
}

// The engine draws its pages with the application's shared OpenGL context,
// which its own start makes as the application object is made, in a program
// that links it. Loaded later, it finds none and its first page ends the
// program: the context is made here, as the engine would have made it. Where
// there is no OpenGL (offscreen) the context stays invalid and the engine
// draws in software, as it would have.
void makeSharedContext()
{
    if (qt_gl_global_share_context())
        return;
    auto* context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(deleteSharedContext);
}

QFunctionPointer loadLibrary(const QString& fileName, const char* entry)
{
    // Never unloaded: its windows and the engine stay for the rest of the process.
    QLibrary library(libraryFolder() + QLatin1Char('/') + fileName);
    if (!library.load()) {
        CORVANE_LOG(QStringLiteral("Error - the web windows cannot be loaded: ") + library.errorString(),
                    LogLevel::Error, kTag);
        return nullptr;
    }
    const QFunctionPointer function = library.resolve(entry);
    if (!function)
        CORVANE_LOG(QStringLiteral("Error - %1 has no %2").arg(fileName, QLatin1String(entry)), LogLevel::Error, kTag);
    return function;
}

}  // namespace

std::shared_ptr<const WebViews> WebViews::load()
{
    if (g_views)
        return g_views;
    makeSharedContext();
    if (const auto views = reinterpret_cast<const WebViews* (*)()>(loadLibrary(kLibrary, kEntry)))
        g_views.reset(views());
    return g_views;
}

QFunctionPointer WebViews::loadWindows(const QString& fileName, const char* entry)
{
    return load() ? loadLibrary(fileName, entry) : nullptr;
}
