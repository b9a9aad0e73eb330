# What the build needs to know of the processor it builds for, decided once here and
# read by every CMakeLists.txt:
#   AKI_TARGET_X86_64            ON for an x86-64 machine (Linux or Windows), OFF for
#                                aarch64 and for WebAssembly, whose emscripten toolchain
#                                names an x86 processor it does not have
#   AKI_TARGET_WEBASSEMBLY       ON for an emscripten build
#   AKI_INTEGER_DIVISION_TRAPS   1 where an integer division by zero traps (x86-64); on
#                                aarch64 and WebAssembly the quotient is simply 0
#   AKI_EXTENDED_DEFAULT         the extended back end a build uses unless told: the x87
#                                unit where there is one, the software format elsewhere
if(EMSCRIPTEN)
  set(AKI_TARGET_WEBASSEMBLY ON)
else()
  set(AKI_TARGET_WEBASSEMBLY OFF)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND NOT AKI_TARGET_WEBASSEMBLY)
  set(AKI_TARGET_X86_64 ON)
  set(AKI_INTEGER_DIVISION_TRAPS 1)
  set(AKI_EXTENDED_DEFAULT x87)
else()
  set(AKI_TARGET_X86_64 OFF)
  set(AKI_INTEGER_DIVISION_TRAPS 0)
  set(AKI_EXTENDED_DEFAULT soft)
endif()

message(STATUS "Target: ${CMAKE_SYSTEM_NAME} on ${CMAKE_SYSTEM_PROCESSOR}; x86-64 ${AKI_TARGET_X86_64}, "
               "WebAssembly ${AKI_TARGET_WEBASSEMBLY}, integer division traps ${AKI_INTEGER_DIVISION_TRAPS}")
