target_sources(CorvaneCoreServices PRIVATE
  Platform/CookieJar.cpp
  Platform/CookieJar.h
  Platform/CurlTransfer.cpp
  Platform/CurlTransfer.h
  Platform/ExtendedError.h
  Platform/Folders.cpp
  Platform/Folders.h
  Platform/HTTPHeaders.cpp
  Platform/HTTPHeaders.h
  Platform/HTTPURLResponse.h
  Platform/SessionProtocol.h
  Platform/URLError.h
  Platform/URLRequest.h
  Platform/URLSession.cpp
  Platform/URLSession.h
)
