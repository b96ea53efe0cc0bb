# What `cmake --install` (driven by scripts/install) puts under a system root:
# the programs under opt/corvane/bin with their libraries beside them, the
# product's support files under "Library/Application Support/Corvane", and the
# polkit action of the uninstaller's privileged helper. The
# destinations are relative, so the install prefix is the system root.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "The system root the suite is installed under" FORCE)
endif()
# scripts/install reads the list of what it installed from these messages.
set(CMAKE_INSTALL_MESSAGE ALWAYS)

set(CORVANE_PROGRAM_DESTINATION "opt/corvane/bin")
set(CORVANE_LIBRARY_DESTINATION "opt/corvane/lib")
set(CORVANE_SUPPORT_DESTINATION "Library/Application Support/Corvane")
set(CORVANE_SCRIPT_DESTINATION "${CORVANE_SUPPORT_DESTINATION}/Script")
set(CORVANE_APPLICATIONS_SCRIPT_DESTINATION "Applications/Corvane/Script")
set(CORVANE_POLKIT_ACTION_DESTINATION "usr/share/polkit-1/actions")

# Everything an install puts under the root, so that a build of this one
# target leaves nothing for `cmake --install` to miss.
add_custom_target(corvane-installed)

# Each program's CMakeLists calls this once for its executable target.
function(corvane_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
  install(TARGETS ${target} RUNTIME DESTINATION "${CORVANE_PROGRAM_DESTINATION}")
  add_dependencies(corvane-installed ${target})
endfunction()

# The framework's shared libraries, found by the programs through their run path.
function(corvane_install_library target)
  install(TARGETS ${target} LIBRARY DESTINATION "${CORVANE_LIBRARY_DESTINATION}" NAMELINK_SKIP)
  add_dependencies(corvane-installed ${target})
endfunction()
