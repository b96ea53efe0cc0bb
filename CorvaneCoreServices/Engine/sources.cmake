target_sources(CorvaneCoreServices PRIVATE
  Engine/PersistentController.cpp
  Engine/PersistentController.h
  Engine/PersistentControllerLookups.cpp
  Engine/PersistentControllerUpdates.cpp
  Engine/PersistentQueries.cpp
  Engine/PersistentQueries.h
  Engine/PersistentSchema.cpp
  Engine/PersistentSchema.h
  Engine/PersistentStore.cpp
  Engine/PersistentStore.h
)
