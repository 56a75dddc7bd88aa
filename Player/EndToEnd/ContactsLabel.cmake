# Run by ctest after the end-to-end tests are discovered and labelled: the 2D contact run gets a
# label of its own ("ctest -L Contacts2D" runs it alone) beside the executable's.
foreach(test IN LISTS PlayerEndToEndTests_DISCOVERED)
  if(test MATCHES "^BatchModeContacts\\.")
    set_tests_properties(${test} PROPERTIES LABELS "EndToEnd;Mono;Contacts2D")
  endif()
endforeach()
