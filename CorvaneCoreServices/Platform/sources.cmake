target_sources(CorvaneCoreServices PRIVATE
  Platform/Folders.cpp
  Platform/Folders.h
)
