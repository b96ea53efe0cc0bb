target_sources(CorvaneCoreServices PRIVATE
  Platform/Folders.cpp
  Platform/Folders.h
  Platform/InstalledPrograms.cpp
  Platform/InstalledPrograms.h
  Platform/Keychain.cpp
  Platform/Keychain.h
  Platform/ProcessRunner.cpp
  Platform/ProcessRunner.h
  Platform/ProgramIdentity.cpp
  Platform/ProgramIdentity.h
  Platform/SecretServiceKeychainStore.cpp
  Platform/SecretServiceKeychainStore.h
)
