target_sources(CorvaneCoreServicesUI PRIVATE
  QtAlertPresenter.cpp
  QtAlertPresenter.h
  QtFolderChooser.cpp
  QtFolderChooser.h
  WebEngineEnvironment.cpp
  WebEngineEnvironment.h
)
