target_sources(CorvaneCoreServices PRIVATE
  RestV1/RestApiVersion1.cpp
  RestV1/RestApiVersion1.h
  RestV1/RestApiVersion1Actions.cpp
  RestV1/RestApiVersion1Folders.cpp
  RestV1/RestApiVersion1Frame.cpp
  RestV1/RestApiVersion1Pending.cpp
  RestV1/RestApiVersion1Queries.cpp
  RestV1/RestApiVersion1Session.cpp
  RestV1/RestApiVersion1Users.cpp
)
