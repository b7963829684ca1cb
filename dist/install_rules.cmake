# Run by the install (cmake --install): the checks before anything is copied, and the desktop
# entry, whose Exec line names the command at the prefix chosen at install time.

# The program keeps its settings files in its own folder and writes them at every close: that
# folder must be writable by the operator who runs it. An install as root (but into root's own
# home), or into a folder the installing user cannot write, would leave a program whose every
# close fails with "File access denied.", so it is refused before anything is copied.
function(vuzaz_refuse_install why)
  message(FATAL_ERROR
    "vuzAZ is not installed: ${why}\n"
    "vuzAZ keeps its settings files (TYLOcw.cfg, TYLOcwport.cfg, dadUzada.ini) in the folder of "
    "its program and writes them at every close, so it is installed for one operator, by that "
    "operator, into a folder of theirs. Install it as the operator, without sudo:\n"
    "  cmake --install \"${VUZAZ_BUILD_DIR}\" --prefix ~/.local\n")
endfunction()

function(vuzaz_check_install_folder)
  set(program_dir "${CMAKE_INSTALL_PREFIX}/lib/vuzaz")
  # The nearest folder that exists on the way to the program's folder: the install creates the
  # rest inside it, with its owner being whoever runs the install.
  set(folder "$ENV{DESTDIR}${program_dir}")
  while(NOT EXISTS "${folder}")
    cmake_path(GET folder PARENT_PATH parent)
    if(parent STREQUAL folder)
      break()
    endif()
    set(folder "${parent}")
  endwhile()
  execute_process(COMMAND test -w "${folder}" -a -x "${folder}" RESULT_VARIABLE not_writable)
  if(not_writable)
    vuzaz_refuse_install("${folder} cannot be written by you.")
  endif()
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(uid STREQUAL "0")
    # Root may write anywhere, but the program's folder would then be root's: only root itself,
    # in its own home, could run the program. sudo into an operator's home is refused as well,
    # since the folders there belong to the operator.
    execute_process(COMMAND stat -c %u "${folder}" OUTPUT_VARIABLE owner
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(in_home FALSE)
    if(NOT "$ENV{HOME}" STREQUAL "")
      file(REAL_PATH "$ENV{HOME}" home)
      file(REAL_PATH "${CMAKE_INSTALL_PREFIX}" prefix)
      cmake_path(IS_PREFIX home "${prefix}" NORMALIZE in_home)
    endif()
    if(NOT in_home OR NOT owner STREQUAL "0")
      vuzaz_refuse_install("it runs as root, and ${program_dir} would belong to root, which the operator who runs the program cannot write.")
    endif()
  endif()
endfunction()

# Exec of a desktop entry: % is written %%; a path with reserved characters is quoted, with ", `,
# $ and \ escaped inside the quotes; then, as in every string value, each \ is written as \\.
function(vuzaz_write_desktop_entry source destination_dir work_dir)
  set(command "${CMAKE_INSTALL_PREFIX}/bin/vuzaz")
  string(REPLACE "%" "%%" exec "${command}")
  if(command MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "\\" "\\\\" VUZAZ_DESKTOP_EXEC "${exec}")
  string(REPLACE "\\" "\\\\" VUZAZ_DESKTOP_TRY_EXEC "${command}")
  configure_file("${source}" "${work_dir}/vuzaz.desktop" @ONLY)
  file(INSTALL DESTINATION "${destination_dir}" TYPE FILE FILES "${work_dir}/vuzaz.desktop")
  # Listed for the uninstall like the files of the other rules.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
