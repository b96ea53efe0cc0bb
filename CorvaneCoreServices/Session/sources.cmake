target_sources(CorvaneCoreServices PRIVATE
  Session/Global.cpp
  Session/Global.h
  Session/GlobalLogging.cpp
  Session/LoginManagerAccess.h
  Session/Ports.cpp
  Session/SharedCredentialsReader.h
)
