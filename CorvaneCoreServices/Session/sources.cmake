target_sources(CorvaneCoreServices PRIVATE
  Session/ApiHelper.cpp
  Session/ApiHelper.h
  Session/ApiHelperAccessInstall.cpp
  Session/ApiHelperLocalFiles.cpp
  Session/ApiHelperMultipart.cpp
  Session/ApiHelperNotifications.cpp
  Session/BadgePorts.h
  Session/ConfigurationFile.cpp
  Session/ConfigurationFile.h
  Session/ConfigurationFiles.cpp
  Session/OncePerFileState.cpp
  Session/OncePerFileState.h
  Session/ConfigurationFlags.cpp
  Session/CorvaneConfiguration.cpp
  Session/CorvaneConfiguration.h
  Session/DocumentHyperlink.cpp
  Session/DocumentTrash.cpp
  Session/DocumentTrash.h
  Session/DocumentHyperlink.h
  Session/DownloadDirectory.cpp
  Session/FileSizeDescriber.h
  Session/Global.cpp
  Session/Global.h
  Session/GlobalApplications.cpp
  Session/GlobalAttachmentName.cpp
  Session/GlobalCleanup.cpp
  Session/GlobalFileTypes.cpp
  Session/GlobalFolders.cpp
  Session/GlobalLogging.cpp
  Session/GlobalPrinting.cpp
  Session/GlobalProcesses.cpp
  Session/GlobalScripts.cpp
  Session/GlobalServerCheck.cpp
  Session/GlobalSignIn.cpp
  Session/GlobalSignInWaits.cpp
  Session/GlobalSideFiles.cpp
  Session/LoginManagerAccess.h
  Session/Ports.cpp
  Session/SessionStatePorts.cpp
  Session/SharedCredentialsPublisher.h
  Session/SharedCredentialsReader.h
  Session/SignInPorts.h
  Session/SourceLog.cpp
  Session/SourceLog.h
)
# Parts of the session state whose names do not begin with its own.
set_source_files_properties(
  Session/ConfigurationFiles.cpp
  Session/ConfigurationFlags.cpp
  Session/DownloadDirectory.cpp
  Session/SessionStatePorts.cpp
  PROPERTIES CORVANE_LOG_UNIT Global)
# Kept apart from the port it installs, whose class lives in Login.
set_source_files_properties(Session/ApiHelperAccessInstall.cpp PROPERTIES CORVANE_LOG_UNIT ApiHelperAccess)
