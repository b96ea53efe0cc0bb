target_sources(CorvaneCoreServices PRIVATE
  Session/Global.cpp
  Session/Global.h
  Session/GlobalApplications.cpp
  Session/GlobalFolders.cpp
  Session/GlobalLogging.cpp
  Session/GlobalProcesses.cpp
  Session/GlobalScripts.cpp
  Session/GlobalSideFiles.cpp
  Session/LoginManagerAccess.h
  Session/Ports.cpp
  Session/SharedCredentialsReader.h
)
