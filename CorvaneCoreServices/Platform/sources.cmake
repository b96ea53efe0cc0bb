target_sources(CorvaneCoreServices PRIVATE
  Platform/AtomicFile.cpp
  Platform/AtomicFile.h
  Platform/FileLock.cpp
  Platform/FileLock.h
  Platform/Folders.cpp
  Platform/Folders.h
  Platform/PlistValue.cpp
  Platform/PlistValue.h
  Platform/PropertyList.cpp
  Platform/PropertyList.h
  Platform/UserDefaults.cpp
  Platform/UserDefaults.h
)
