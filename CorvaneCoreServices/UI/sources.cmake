target_sources(CorvaneCoreServicesUI PRIVATE
  CommonLoginViewController.cpp
  CommonLoginViewController.h
  NotificationMessageHandler.cpp
  NotificationMessageHandler.h
  QtAlertPresenter.cpp
  QtAlertPresenter.h
  QtFolderChooser.cpp
  QtFolderChooser.h
  SignInWebPage.cpp
  SignInWebPage.h
  UserContentController.cpp
  UserContentController.h
  WebEngineEnvironment.cpp
  WebEngineEnvironment.h
)
