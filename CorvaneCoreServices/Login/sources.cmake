target_sources(CorvaneCoreServices PRIVATE
  Login/ApiHelperAccess.cpp
  Login/ApiHelperAccess.h
  Login/LoginManager.cpp
  Login/LoginManager.h
  Login/Pkce.cpp
  Login/Pkce.h
)
