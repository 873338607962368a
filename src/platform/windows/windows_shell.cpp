// The Recycle Bin, removing one file, the wallpaper and revealing a file in
// Explorer, through the Windows shell.
//
// The Recycle Bin move goes through IFileOperation, whose progress sink
// sees, item by item, whether the shell means to recycle or to delete for
// good (recycle_watch.h): SHFileOperationW with FOF_ALLOWUNDO deletes for
// good on a drive without a Recycle Bin and still reports success. Where
// IFileOperation is not implemented (Wine 8 answers E_NOTIMPL to all of
// it), SHFileOperationW is the fall-back, and there the shell's own rule
// about such drives stands.

#include <windows.h>
#include <shellapi.h>
#include <sherrors.h>
#include <shobjidl.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/command_line.h"
#include "platform/windows/recycle_watch.h"
#include "platform/windows/windows_platform.h"

namespace mirval {

namespace {

using Kind = TrashOutcome::Kind;

bool names_nothing(const std::string& path) {
  return path.empty() || path.find('\0') != std::string::npos;
}

Status failure(DWORD code, const std::string& path) {
  return Status::system_failure(static_cast<int>(code), path);
}

// The progress sink of one IFileOperation, on the stack of the thread that
// runs it: its reference count only keeps COM's rules.
class RecycleSink final : public IFileOperationProgressSink {
 public:
  explicit RecycleSink(RecycleWatch& watch) : watch_(watch) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(::InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    return static_cast<ULONG>(::InterlockedDecrement(&references_));
  }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    return watch_.before_delete(flags);
  }
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT result,
                                           IShellItem* created) override {
    watch_.after_delete(result, created != nullptr);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }

 private:
  RecycleWatch& watch_;
  LONG references_ = 1;
};

template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p != nullptr) p->Release();
  }
};

// The move through IFileOperation, on the calling thread, which it makes a
// single-threaded apartment for the length of the call. nullopt, having
// touched nothing, where the host does not implement it.
std::optional<TrashOutcome> recycle_through_file_operation(const std::string& path) {
  const HRESULT apartment =
      ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(apartment)) return std::nullopt;
  struct Uninitialize {
    ~Uninitialize() { ::CoUninitialize(); }
  } uninitialize;

  Released<IFileOperation> operation;
  // In the process only: the shell's own object, never a server to start.
  if (FAILED(::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOperation, reinterpret_cast<void**>(&operation.p)))) {
    return std::nullopt;
  }
  // No dialog of any kind: the sink refuses what would not be recycled, so
  // no confirmation is needed to keep a file.
  const DWORD flags =
      FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOFX_EARLYFAILURE;
  HRESULT result = operation.p->SetOperationFlags(flags | FOFX_RECYCLEONDELETE);
  if (result == E_INVALIDARG) result = operation.p->SetOperationFlags(flags);  // before Windows 8
  if (result == E_NOTIMPL) return std::nullopt;
  if (FAILED(result)) return TrashOutcome{Kind::failed, hresult_failure(result, path)};

  // The shell parses whole paths only; a relative one is taken from the
  // current folder, as the shell's own list of names is.
  std::wstring wide = wide_text(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0) return TrashOutcome{Kind::failed, failure(::GetLastError(), path)};
  full.resize(n);
  Released<IShellItem> item;
  result = ::SHCreateItemFromParsingName(full.c_str(), nullptr, IID_IShellItem,
                                         reinterpret_cast<void**>(&item.p));
  if (result == E_NOTIMPL) return std::nullopt;
  if (FAILED(result)) return TrashOutcome{Kind::failed, hresult_failure(result, path)};

  RecycleWatch watch;
  RecycleSink sink(watch);
  DWORD cookie = 0;
  result = operation.p->Advise(&sink, &cookie);
  if (result == E_NOTIMPL) return std::nullopt;
  if (FAILED(result)) return TrashOutcome{Kind::failed, hresult_failure(result, path)};
  result = operation.p->DeleteItem(item.p, nullptr);
  HRESULT performed = result;
  if (SUCCEEDED(result)) performed = operation.p->PerformOperations();
  BOOL aborted = FALSE;
  if (SUCCEEDED(result) && FAILED(operation.p->GetAnyOperationsAborted(&aborted))) aborted = FALSE;
  operation.p->Unadvise(cookie);
  if (performed == E_NOTIMPL) return std::nullopt;
  return watch.outcome(performed, aborted != FALSE, path);
}

// The older shell call, for hosts without IFileOperation.
TrashOutcome recycle_through_file_operation_call(const std::string& path) {
  // A list of one name, as received, ended by two NULs.
  std::wstring from = wide_text(path);
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW request{};
  request.hwnd = nullptr;
  request.wFunc = FO_DELETE;
  request.pFrom = from.c_str();
  request.pTo = nullptr;
  request.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
  request.fAnyOperationsAborted = FALSE;
  request.hNameMappings = nullptr;
  request.lpszProgressTitle = nullptr;
  const int result = ::SHFileOperationW(&request);
  if (result == 0 && !request.fAnyOperationsAborted) return {Kind::moved, Status::success()};
  if (request.fAnyOperationsAborted) {
    return {Kind::failed,
            Status::failure("The Recycle Bin move was aborted: '" + path + "'", path)};
  }
  // The shell's codes are its own, not Win32 error codes.
  return {Kind::failed,
          Status::failure("The shell could not move '" + path + "' to the Recycle Bin (code " +
                              std::to_string(result) + ")",
                          path)};
}

}  // namespace

HRESULT RecycleWatch::before_delete(DWORD flags) {
  if ((flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) != 0) return S_OK;
  refused_ = true;
  return COPYENGINE_E_USER_CANCELLED;
}

void RecycleWatch::after_delete(HRESULT result, bool recycled_item_named) {
  if (FAILED(result)) {
    if (failure_ == S_OK) failure_ = result;
  } else if (result == S_OK) {
    (recycled_item_named ? recycled_ : deleted_for_good_) = true;
  }
}

TrashOutcome RecycleWatch::outcome(HRESULT performed, bool aborted, const std::string& path) const {
  if (deleted_for_good_) {
    return {Kind::removed,
            Status::failure("The shell deleted '" + path + "' for good instead of recycling it",
                            path)};
  }
  if (refused_ || failure_ == COPYENGINE_E_RECYCLE_BIN_NOT_FOUND) {
    return {Kind::no_trash, Status::failure("No Recycle Bin here can take '" + path + "'", path)};
  }
  if (failure_ != S_OK) return {Kind::failed, hresult_failure(failure_, path)};
  if (FAILED(performed)) return {Kind::failed, hresult_failure(performed, path)};
  if (aborted) {
    return {Kind::failed,
            Status::failure("The Recycle Bin move was aborted: '" + path + "'", path)};
  }
  if (!recycled_) {
    return {Kind::failed,
            Status::failure("The shell reported nothing deleted: '" + path + "'", path)};
  }
  return {Kind::moved, Status::success()};
}

Status hresult_failure(HRESULT result, const std::string& path) {
  // An HRESULT that wraps a Win32 error has that error's text; the system
  // table knows many others by their whole code.
  const DWORD code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                : static_cast<DWORD>(result);
  std::string text = win32_error_text(code);
  if (text.rfind("Win32 error ", 0) == 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
    text = std::string("Shell error ") + hex;
  }
  Status status = Status::failure(text + ": '" + path + "'", path);
  status.code = static_cast<int>(result);
  return status;
}

TrashOutcome WindowsPlatform::move_to_trash(const std::string& path) {
  if (names_nothing(path)) return {Kind::failed, failure(ERROR_FILE_NOT_FOUND, path)};
  // On a thread of its own, joined here: the caller's thread keeps whatever
  // apartment it is in (the image library's calls make theirs
  // multi-threaded), and this one needs a single-threaded one.
  std::optional<TrashOutcome> outcome;
  try {
    std::thread([&outcome, &path] { outcome = recycle_through_file_operation(path); }).join();
  } catch (const std::system_error& e) {
    return {Kind::failed,
            Status::failure(std::string("No thread for the Recycle Bin move: ") + e.what(), path)};
  }
  if (outcome) return std::move(*outcome);
  return recycle_through_file_operation_call(path);
}

Status WindowsPlatform::remove_file(const std::string& path) {
  if (names_nothing(path)) return failure(ERROR_FILE_NOT_FOUND, path);
  const std::wstring wide = wide_path(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());  // the link itself
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure(::GetLastError(), path);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // A link to a folder (or a junction) is removed as the link it is; a
    // folder itself is refused, as DeleteFileW refuses it.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return failure(ERROR_ACCESS_DENIED, path);
    if (!::RemoveDirectoryW(wide.c_str())) return failure(::GetLastError(), path);
    return {true, {}};
  }
  if (!::DeleteFileW(wide.c_str())) return failure(::GetLastError(), path);
  return {true, {}};
}

void WindowsPlatform::set_wallpaper(const std::string& path) {
  if (path.find('\0') != std::string::npos) return;
  std::wstring wide = wide_text(path);
  // Whether Windows took the picture is not reported.
  ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, wide.data(),
                          SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
}

void WindowsPlatform::reveal_in_file_manager(const std::string& path) {
  std::optional<std::string> line = explorer_select_command_line(path);
  if (!line) return;
  std::wstring windows(MAX_PATH, L'\0');
  UINT n = ::GetWindowsDirectoryW(windows.data(), MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  windows.resize(n);
  const std::wstring explorer = windows + L"\\explorer.exe";
  std::wstring command = wide_text(*line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // Started directly, not waited for; whether it showed anything is not asked.
  if (::CreateProcessW(explorer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &info)) {
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
  }
}

}  // namespace mirval
