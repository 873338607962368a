#pragma once

// What the shell says, item by item, while IFileOperation deletes one file
// or folder with undo allowed, and what became of it. The shell decides per
// item whether it can go to the Recycle Bin (a drive without one, a network
// share, an item larger than the bin) and, with no confirmation asked,
// deletes it for good where it cannot, reporting success all the same. The
// watch refuses every delete that would not recycle before it happens, and
// tells afterwards which of the outcomes it was.

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace mirval {

class RecycleWatch {
 public:
  // IFileOperationProgressSink::PreDeleteItem: S_OK when the shell means to
  // recycle the item (TSF_DELETE_RECYCLE_IF_POSSIBLE among `flags`); else an
  // error, which cancels this delete and every one after it.
  HRESULT before_delete(DWORD flags);
  // IFileOperationProgressSink::PostDeleteItem: the item's result, and
  // whether the shell named the item it made in the Recycle Bin (none when
  // it deleted the item for good).
  void after_delete(HRESULT result, bool recycled_item_named);

  // The outcome once PerformOperations returned `performed` and
  // GetAnyOperationsAborted `aborted`, for `path` as the caller gave it.
  TrashOutcome outcome(HRESULT performed, bool aborted, const std::string& path) const;

 private:
  bool refused_ = false;           // a delete that would not have recycled
  bool deleted_for_good_ = false;  // a delete done without the Recycle Bin
  bool recycled_ = false;          // a delete that put an item in the bin
  HRESULT failure_ = S_OK;         // the first item's failure
};

// The system's text for an HRESULT, with the path: "<text>: '<path>'", or
// the code in hexadecimal where the system has no text.
Status hresult_failure(HRESULT result, const std::string& path);

}  // namespace mirval
