target_sources(CorvaneCoreServices PRIVATE
  Login/ApiHelperAccess.cpp
  Login/ApiHelperAccess.h
  Login/DiscoveryReply.cpp
  Login/DiscoveryReply.h
  Login/LoginManager.cpp
  Login/LoginManager.h
  Login/LoginManagerCallbacks.cpp
  Login/LoginManagerConnection.cpp
  Login/LoginManagerTokens.cpp
  Login/Pkce.cpp
  Login/Pkce.h
  Login/TokenReply.cpp
  Login/TokenReply.h
)
