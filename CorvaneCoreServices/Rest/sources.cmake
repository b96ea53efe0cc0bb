target_sources(CorvaneCoreServices PRIVATE
  Rest/RestApiFactory.cpp
  Rest/RestApiFactory.h
  Rest/RestApiProtocol.h
)
