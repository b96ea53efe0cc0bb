target_sources(CorvaneCoreServices PRIVATE
  RestV2/RestApiVersion2.cpp
  RestV2/RestApiVersion2.h
  RestV2/RestApiVersion2ErrorBody.cpp
  RestV2/RestApiVersion2Frame.cpp
  RestV2/RestApiVersion2NotBuiltDownloads.cpp
  RestV2/RestApiVersion2NotBuiltFiles.cpp
  RestV2/RestApiVersion2NotBuiltQueries.cpp
  RestV2/RestApiVersion2Profile.cpp
  RestV2/RestApiVersion2Replace.cpp
  RestV2/RestApiVersion2Session.cpp
  RestV2/RestApiVersion2UploadFrame.cpp
  RestV2/RestApiVersion2Uploads.cpp
  RestV2/RestApiVersion2SignOut.cpp
  RestV2/RestApiVersion2Users.cpp
  RestV2/UploadNaming.cpp
  RestV2/UploadNaming.h
)
