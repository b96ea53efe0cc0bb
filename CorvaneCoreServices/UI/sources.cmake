target_sources(CorvaneCoreServicesUI PRIVATE
  WebEngineEnvironment.cpp
  WebEngineEnvironment.h
)
