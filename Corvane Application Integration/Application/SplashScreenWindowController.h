#pragma once

#include <QString>

#include <memory>

class SplashWindow;

// Shows one action's splash: what is done, and the document's name when known.
class SplashScreenWindowController {
public:
    SplashScreenWindowController();
    ~SplashScreenWindowController();
    SplashScreenWindowController(const SplashScreenWindowController&) = delete;
    SplashScreenWindowController& operator=(const SplashScreenWindowController&) = delete;

    // What the window shows whatever its texts, made ahead of them: the image,
    // the spinner, the native window and the fonts of its lines. Showing the
    // window makes it where this did not run.
    void prepare();

    // Before the window is shown.
    void initialize(const QString& actionText, const QString& filename);

    // Fills the window on its first call, then shows it (again).
    void showWindow();
    void close();

    SplashWindow* window() const { return m_window.get(); }

private:
    void windowDidLoad();
    // Into the file named by CORVANE_SPLASH_PICTURE, when it is set.
    void keepPicture() const;

    std::unique_ptr<SplashWindow> m_window;
    QString m_actionText;
    QString m_filename;
    bool m_prepared = false;
    bool m_loaded = false;
};
