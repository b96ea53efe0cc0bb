target_sources(CorvaneCoreServicesUI PRIVATE
  QtAlertPresenter.cpp
  QtAlertPresenter.h
  WebEngineEnvironment.cpp
  WebEngineEnvironment.h
)
