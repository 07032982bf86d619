# Hosts of other compilers and packings: tests/c_host/abi_host.c built as C
# and as C++, by clang for the MSVC target and linked by lld-link against
# Orvisto.lib, or by mingw-w64's GCC against libOrvisto.dll.a, with the
# include wrapped in the host's own packing or not. None takes a C run time,
# so nothing but Debian's clang, lld and mingw-w64 packages is needed; each
# runs under Wine against the ca peers.
find_program(ORVISTO_CLANG clang REQUIRED)
find_program(ORVISTO_LLD_LINK lld-link REQUIRED)
find_library(ORVISTO_KERNEL32 kernel32 REQUIRED)

set(ORVISTO_ABI_HOST_SOURCE ${CMAKE_SOURCE_DIR}/tests/c_host/abi_host.c)

# orvisto_abi_host(NAME TOOLCHAIN LANGUAGE PACKING): bin/NAME.exe, built by
# TOOLCHAIN (msvc or mingw) from the host source read as LANGUAGE (c or
# c++), with PACKING (1 or 4; 0 for none) around the include, and its test
# win.abi_host.NAME.
function(orvisto_abi_host name toolchain language packing)
  set(exe ${CMAKE_BINARY_DIR}/bin/${name}.exe)
  if(language STREQUAL "c")
    set(standard -std=c11)
  else()
    set(standard -std=c++17)
  endif()
  set(flags -x ${language} ${standard} -ffreestanding -Wall -Wextra -pedantic -Werror
    -DHOST_PACK=${packing} -I ${CMAKE_SOURCE_DIR}/include)
  if(toolchain STREQUAL "msvc")
    set(obj ${CMAKE_BINARY_DIR}/abi_hosts/${name}.obj)
    set(commands
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/abi_hosts
      COMMAND ${ORVISTO_CLANG} --target=x86_64-pc-windows-msvc ${flags} -c ${ORVISTO_ABI_HOST_SOURCE}
              -o ${obj}
      COMMAND ${ORVISTO_LLD_LINK} /nologo /entry:HostStart /subsystem:console /nodefaultlib
              /out:${exe} ${obj} ${CMAKE_BINARY_DIR}/lib/Orvisto.lib ${ORVISTO_KERNEL32})
  else()
    set(commands
      COMMAND ${MINGW_GCC} ${flags} -nostdlib -Wl,-e,HostStart -o ${exe}
              ${ORVISTO_ABI_HOST_SOURCE} -x none ${CMAKE_BINARY_DIR}/lib/libOrvisto.dll.a
              ${ORVISTO_KERNEL32})
  endif()
  add_custom_command(OUTPUT ${exe} ${commands}
    DEPENDS ${ORVISTO_ABI_HOST_SOURCE} ${CMAKE_SOURCE_DIR}/include/Orvisto.h Orvisto VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})
  add_test(NAME win.abi_host.${name} COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run ${exe}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  set_tests_properties(win.abi_host.${name} PROPERTIES FIXTURES_REQUIRED "wine;peer_ca"
    ENVIRONMENT "${ORVISTO_TEST_ENV}" TIMEOUT 120)
endfunction()

orvisto_abi_host(msvc_c_host msvc c 0)
orvisto_abi_host(msvc_cpp_host msvc c++ 0)
orvisto_abi_host(msvc_cpp_host_pack4 msvc c++ 4)
orvisto_abi_host(mingw_c_host_pack1 mingw c 1)
