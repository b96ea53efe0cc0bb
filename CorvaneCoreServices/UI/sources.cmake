target_sources(CorvaneCoreServicesUI PRIVATE
  NTLMLoginView.cpp
  NTLMLoginView.h
  NotificationMessageHandler.cpp
  NotificationMessageHandler.h
  QtAlertPresenter.cpp
  QtAlertPresenter.h
  QtFolderChooser.cpp
  QtFolderChooser.h
  SignInDialog.cpp
  SignInDialog.h
  UserContentController.cpp
  UserContentController.h
  WebEngineEnvironment.cpp
  WebEngineEnvironment.h
  WebLoginViewController.cpp
  WebLoginViewController.h
)
