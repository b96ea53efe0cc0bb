target_sources(CorvaneCoreServices PRIVATE
  Login/ApiHelperAccess.cpp
  Login/ApiHelperAccess.h
  Login/ApiHelperAccessInstall.cpp
  Login/DiscoveryReply.cpp
  Login/DiscoveryReply.h
  Login/LoginManager.cpp
  Login/LoginManager.h
  Login/LoginManagerCallbacks.cpp
  Login/LoginManagerConnection.cpp
  Login/LoginManagerTokens.cpp
  Login/LoginServerCalls.cpp
  Login/LoginServerCalls.h
  Login/Pkce.cpp
  Login/Pkce.h
  Login/TokenReply.cpp
  Login/TokenReply.h
)
