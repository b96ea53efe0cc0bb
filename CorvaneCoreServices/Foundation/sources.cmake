target_sources(CorvaneCoreServices PRIVATE
  Foundation/Lock.h
)
