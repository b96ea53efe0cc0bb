target_sources(CorvaneCoreServices PRIVATE
  Rest/CorvaneRestApiServices.cpp
  Rest/CorvaneRestApiServices.h
  Rest/CorvaneRestApiServicesOperations.cpp
  Rest/RestApiFactory.cpp
  Rest/RestApiFactory.h
  Rest/RestApiProtocol.h
)
