target_sources(CorvaneCoreServices PRIVATE
  RestV1/RestApiVersion1.cpp
  RestV1/RestApiVersion1.h
  RestV1/RestApiVersion1Actions.cpp
  RestV1/RestApiVersion1BodyReply.cpp
  RestV1/RestApiVersion1Documents.cpp
  RestV1/RestApiVersion1Downloads.cpp
  RestV1/RestApiVersion1Files.cpp
  RestV1/RestApiVersion1Folders.cpp
  RestV1/RestApiVersion1Frame.cpp
  RestV1/RestApiVersion1Profile.cpp
  RestV1/RestApiVersion1Queries.cpp
  RestV1/RestApiVersion1Session.cpp
  RestV1/RestApiVersion1UploadFrame.cpp
  RestV1/RestApiVersion1UploadRequests.cpp
  RestV1/RestApiVersion1Uploads.cpp
  RestV1/RestApiVersion1Users.cpp
)
