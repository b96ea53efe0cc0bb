target_sources(CorvaneCoreServices PRIVATE
  Platform/Folders.cpp
  Platform/Folders.h
  Platform/InstalledPrograms.cpp
  Platform/InstalledPrograms.h
  Platform/ProcessRunner.cpp
  Platform/ProcessRunner.h
  Platform/ProgramIdentity.cpp
  Platform/ProgramIdentity.h
)
