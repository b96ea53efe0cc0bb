target_sources(CorvaneCoreServices PRIVATE
  Rest/ConfigurationDownload.cpp
  Rest/ConfigurationDownload.h
  Rest/CorvaneRestApiServices.cpp
  Rest/CorvaneRestApiServices.h
  Rest/CorvaneRestApiServicesOperations.cpp
  Rest/LinkFile.cpp
  Rest/LinkFile.h
  Rest/RestApiFactory.cpp
  Rest/RestApiFactory.h
  Rest/RestApiProtocol.h
)
