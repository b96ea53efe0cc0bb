target_sources(CorvaneCoreServices PRIVATE
  Program/ProgramDescription.h
  Program/ProgramStartup.cpp
  Program/ProgramStartup.h
  Program/SingleInstance.cpp
  Program/SingleInstance.h
)
