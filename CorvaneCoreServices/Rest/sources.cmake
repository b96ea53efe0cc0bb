target_sources(CorvaneCoreServices PRIVATE
  Rest/CorvaneRestApiServices.cpp
  Rest/CorvaneRestApiServices.h
  Rest/CorvaneRestApiServicesOperations.cpp
  Rest/RestApiFactory.cpp
  Rest/RestApiFactory.h
  Rest/RestApiProtocol.h
  Rest/RestBaseUrl.cpp
  Rest/RestBaseUrl.h
  Rest/RestExchange.cpp
  Rest/RestExchange.h
  Rest/RestLogMask.cpp
  Rest/RestLogMask.h
  Rest/RestPathSegment.cpp
  Rest/RestPathSegment.h
  Rest/RestTokenCookie.cpp
  Rest/RestTokenCookie.h
)
