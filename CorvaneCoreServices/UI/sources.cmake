target_sources(CorvaneCoreServicesUI PRIVATE
  EditingShortcutApplication.cpp
  EditingShortcutApplication.h
  NTLMLoginView.cpp
  NTLMLoginView.h
  NotificationMessageHandler.cpp
  NotificationMessageHandler.h
  PlainText.cpp
  PlainText.h
  QtAlertPresenter.cpp
  QtAlertPresenter.h
  QtFolderChooser.cpp
  QtFolderChooser.h
  QtSignInWindows.cpp
  QtSignInWindows.h
  SignInDialog.cpp
  SignInDialog.h
  WebEngineEnvironment.cpp
  WebEngineEnvironment.h
  WebLoginViewController.cpp
  WebLoginViewController.h
  WebViews.cpp
  WebViews.h
  WindowedProgramStartup.cpp
  WindowedProgramStartup.h
)

target_sources(CorvaneCoreServicesWeb PRIVATE
  CommonLoginViewController.cpp
  CommonLoginViewController.h
  EngineWebViews.cpp
  SignInWebPage.cpp
  SignInWebPage.h
  UserContentController.cpp
  UserContentController.h
  WebDialogBridge.cpp
  WebDialogBridge.h
)
