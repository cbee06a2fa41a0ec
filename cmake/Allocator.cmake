# The programs allocate through mimalloc. qpdf makes a great many small,
# short-lived allocations; with mimalloc a merge of a thousand one-page files
# takes about a fifth less time than with the C library's allocator. Sanitized
# and fuzzing builds keep the C library's allocator, which the sanitizers replace;
# so do builds with FOLIOWEAVE_SYSTEM_ALLOCATOR, for heap profilers that replace it.
option(FOLIOWEAVE_SYSTEM_ALLOCATOR "Allocate through the C library's malloc" OFF)
if(NOT FOLIOWEAVE_SANITIZE AND NOT FOLIOWEAVE_FUZZ AND NOT FOLIOWEAVE_SYSTEM_ALLOCATOR)
  find_package(mimalloc 2 REQUIRED)
endif()

# Kept as a needed library even where the linker drops libraries no symbol is
# taken from: it is chosen by the dynamic linker for malloc, before the C library.
set(CMAKE_LINK_LIBRARY_USING_FOLIOWEAVE_NO_AS_NEEDED
    "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_FOLIOWEAVE_NO_AS_NEEDED_SUPPORTED TRUE)

function(folioweave_use_fast_allocator target)
  if(TARGET mimalloc)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:FOLIOWEAVE_NO_AS_NEEDED,mimalloc>")
  endif()
endfunction()
