target_sources(CorvaneCoreServices PRIVATE
  Session/ConfigurationFile.cpp
  Session/ConfigurationFile.h
  Session/ConfigurationFiles.cpp
  Session/ConfigurationFlags.cpp
  Session/CorvaneConfiguration.cpp
  Session/CorvaneConfiguration.h
  Session/DownloadDirectory.cpp
  Session/Global.cpp
  Session/Global.h
  Session/GlobalLogging.cpp
  Session/LoginManagerAccess.h
  Session/Ports.cpp
  Session/SharedCredentialsPublisher.h
  Session/SharedCredentialsReader.h
)
