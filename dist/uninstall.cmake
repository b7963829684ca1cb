# Removes the files that the last install of this build folder put in place, as listed in its
# install_manifest.txt, and the program's folder if nothing else is left in it. The settings
# files in that folder were never installed, so they stay; they are named at the end. A DESTDIR
# given to the install is given to the uninstall too, as the list holds the paths without it.
#   cmake -D MANIFEST=<build>/install_manifest.txt -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "No install to remove: ${MANIFEST} does not exist (this build folder "
                      "has not installed vuzAZ).")
endif()
file(STRINGS "${MANIFEST}" installed)
set(program_dir "")
foreach(file IN LISTS installed)
  set(file "$ENV{DESTDIR}${file}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  if(file MATCHES "/lib/vuzaz/VUZaz$")
    cmake_path(GET file PARENT_PATH program_dir)
  endif()
endforeach()
if(program_dir AND IS_DIRECTORY "${program_dir}")
  file(GLOB left "${program_dir}/*" "${program_dir}/.*")
  if(left)
    string(REPLACE ";" "\n  " left "${left}")
    message(STATUS "Kept in ${program_dir} (remove them yourself if you no longer want them):\n  ${left}")
  else()
    file(REMOVE_RECURSE "${program_dir}")
    message(STATUS "Removing: ${program_dir}")
  endif()
endif()
