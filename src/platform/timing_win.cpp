// Implements timing.h on Windows: QueryPerformanceCounter, one file opened for appending at the
// first mark and written line by line under a lock; the memory report walks the address space
// (VirtualQuery, QueryWorkingSetEx), the threads' stacks (their TEBs), the heaps (HeapWalk).
#include "platform/timing.h"

// QueryWorkingSetEx and GetProcessMemoryInfo from kernel32 (their K32 names), not psapi.dll.
#define PSAPI_VERSION 2
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace zentar::timing {

namespace {

// Built on the first use of sink(). INVALID_HANDLE_VALUE in `file` means timing is off, and the
// handle is not changed after construction, so it may be tested without the lock.
struct Sink {
  std::mutex mu;
  HANDLE file = INVALID_HANDLE_VALUE;
  Sink() {
    wchar_t path[MAX_PATH];
    DWORD n = GetEnvironmentVariableW(L"ZENTAR_TIMING", path, MAX_PATH);
    // 0 means unset or empty. A value too long for the buffer returns the size needed, with no
    // usable text in `path`, so timing stays off.
    if (n == 0 || n >= MAX_PATH) return;
    // Append access alone makes the system put every write at the file's current end, and the
    // sharing flags let other processes read or append to it meanwhile.
    file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

Sink& sink() {
  static Sink s;
  return s;
}

// Takes a finished line, line feed included, and hands it over in a single WriteFile, so that a
// line is not split by another thread's.
void writeLine(const std::string& line) {
  Sink& s = sink();
  if (s.file == INVALID_HANDLE_VALUE) return;
  std::lock_guard lock(s.mu);
  DWORD done = 0;
  WriteFile(s.file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

void write(std::string_view label, double ms) {
  Sink& s = sink();
  if (s.file == INVALID_HANDLE_VALUE) return;
  char num[64];
  std::snprintf(num, sizeof num, " %.3f\n", ms);
  // Put together before the lock is taken, which keeps the locked part down to the write itself.
  std::string line = std::to_string(GetCurrentProcessId()) + " " + std::string(label) + num;
  std::lock_guard lock(s.mu);
  DWORD done = 0;
  WriteFile(s.file, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

}  // namespace

bool on() { return sink().file != INVALID_HANDLE_VALUE; }

double nowMs() {
  // The frequency is fixed while the system runs, so one query serves all later calls.
  static const LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  // Converted to double before multiplying, so the product cannot overflow 64-bit integers. At
  // 10,000,000 ticks a second, a count of 25,000,000 gives 2500 ms.
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

void mark(std::string_view label) {
  if (on()) write(label, nowMs());
}

void span(std::string_view label, double ms) {
  if (on()) write(label, ms);
}

namespace {

// The address is kept as a number only: it is compared with address ranges and not dereferenced,
// so an entry may outlive its block.
struct Named {
  std::uintptr_t at;
  std::string name;
};
// Guards the list returned by names(); hold it for as long as the reference is in use.
std::mutex namesMu;
std::vector<Named>& names() {
  static std::vector<Named> n;
  return n;
}

// One allocation (the regions sharing an AllocationBase), in bytes.
struct Alloc {
  // Stays 0 until a committed region is met; then it is MEM_IMAGE, MEM_MAPPED or MEM_PRIVATE.
  DWORD type = 0;
  std::size_t reserved = 0, committed = 0, resident = 0;
  std::uintptr_t lowestResident = 0;  // 0: none
};

// THREAD_BASIC_INFORMATION, as NtQueryInformationThread fills it for ThreadBasicInformation (0).
struct ThreadBasic {
  // The system fills this structure by offset, so the order and the sizes of the fields must stay
  // as they are.
  LONG exitStatus;
  void* teb;
  void* process;
  void* thread;
  ULONG_PTR affinity;
  LONG priority, basePriority;
};
using NtQueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);

// Rounds down: 1535 bytes are reported as 1.
std::string kib(std::size_t bytes) { return std::to_string(bytes / 1024); }

// Keeps what follows the last slash and replaces spaces, control and non-ASCII characters by
// underscores: "C:\x\My App.dll" becomes "My_App.dll".
std::string baseName(std::wstring w) {
  std::size_t slash = w.find_last_of(L"\\/");
  if (slash != std::wstring::npos) w = w.substr(slash + 1);
  std::string s;
  for (wchar_t c : w) s += c < 128 && c > ' ' ? static_cast<char>(c) : '_';
  return s;
}

// Each thread's stack by the allocation that holds it: the TEB's NT_TIB tells its limit.
// A small table by key, in the order of first use: the report's few dozen rows need no tree.
template <class K, class V>
struct Table {
  std::vector<std::pair<K, V>> rows;
  // Adds a value-initialized row for a new key. The reference points into the vector, so it must
  // not be kept across the insertion of another key.
  V& operator[](const K& k) {
    for (auto& r : rows) {
      if (r.first == k) return r.second;
    }
    return rows.emplace_back(k, V{}).second;
  }
  const V* find(const K& k) const {
    for (const auto& r : rows) {
      if (r.first == k) return &r.second;
    }
    return nullptr;
  }
};

// Maps the allocation base of a thread's stack to a label with the thread's id and start address.
// A thread that cannot be opened or queried is left out, and its stack then gets no stack label in
// the report.
Table<std::uintptr_t, std::string> threadStacks() {
  Table<std::uintptr_t, std::string> out;
  auto query = reinterpret_cast<NtQueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (!query || snap == INVALID_HANDLE_VALUE) return out;
  THREADENTRY32 te{};
  // Thread32First fails unless the size is filled in beforehand.
  te.dwSize = sizeof te;
  for (BOOL ok = Thread32First(snap, &te); ok; ok = Thread32Next(snap, &te)) {
    // The thread snapshot covers the whole system whatever process id it is given, so other
    // processes' threads are dropped here.
    if (te.th32OwnerProcessID != GetCurrentProcessId()) continue;
    HANDLE th = OpenThread(THREAD_QUERY_INFORMATION, FALSE, te.th32ThreadID);
    if (!th) continue;
    ThreadBasic tbi{};
    // A negative NTSTATUS is a failure. The TEB begins with its NT_TIB, which is why the pointer
    // can be read as one below.
    if (query(th, 0, &tbi, sizeof tbi, nullptr) >= 0 && tbi.teb) {
      const auto* tib = static_cast<const NT_TIB*>(tbi.teb);
      MEMORY_BASIC_INFORMATION mbi;
      // StackBase is the address just past the stack's top, so one byte less lies inside it: for a
      // base of 0x200000, 0x1FFFFF is queried. The allocation base found is that of the whole
      // reserved stack.
      if (VirtualQuery(static_cast<char*>(tib->StackBase) - 1, &mbi, sizeof mbi)) {
        // Where the thread started (ThreadQuerySetWin32StartAddress, 9): which module made it.
        void* start = nullptr;
        // Remains when the start address is unavailable or lies in no loaded module.
        std::string from = "?";
        HMODULE mod = nullptr;
        if (query(th, 9, &start, sizeof start, nullptr) >= 0 &&
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(start), &mod)) {
          wchar_t name[MAX_PATH];
          DWORD n = GetModuleFileNameW(mod, name, MAX_PATH);
          char off[32];
          // The offset into the module, in hexadecimal: a start at 0x11A20 in a module loaded at
          // 0x10000 gives "+1a20".
          std::snprintf(off, sizeof off, "+%llx",
                        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(start) -
                                                        reinterpret_cast<std::uintptr_t>(mod)));
          from = baseName(std::wstring(name, n)) + off;
        }
        out[reinterpret_cast<std::uintptr_t>(mbi.AllocationBase)] =
            "stack of thread " + std::to_string(te.th32ThreadID) + " started at " + from +
            (te.th32ThreadID == GetCurrentThreadId() ? " (this one)" : "");
      }
    }
    CloseHandle(th);
  }
  CloseHandle(snap);
  return out;
}

// Serves for heap regions, where `size` is the committed size, and for large busy blocks. `heap`
// is the index into the report's list of heaps, the number printed in its lines.
struct HeapBlock {
  std::uintptr_t at;
  std::size_t size;
  int heap;
};

}  // namespace

void nameMemory(const void* p, std::string_view name) {
  if (!on() || !p) return;
  std::lock_guard lock(namesMu);
  auto& n = names();
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  // Drops the earlier name of this address, so a block placed where an old one lay does not carry
  // both. An empty name therefore just removes the entry, which is how a caller forgets a freed
  // block.
  std::erase_if(n, [at](const Named& x) { return x.at == at; });
  if (!name.empty()) n.push_back({at, std::string(name)});
}

// Gathers first and prints afterwards: names, thread stacks, heap contents, then the address
// space, whose allocations are finally matched by address range against the first three. Other
// threads keep running in between, so the figures are close to one another but not one exact
// instant.
void memoryReport(std::string_view when) {
  if (!on()) return;
  const std::string pre = "mem:" + std::string(when) + ":";
  const std::string pid = std::to_string(GetCurrentProcessId()) + " ";
  auto emit = [&](const std::string& item, std::size_t committed, std::size_t resident) {
    writeLine(pid + pre + item + " " + kib(committed) + " " + kib(resident) + "\n");
  };
  // A copy, so namesMu is not held during the long walks and the file writes.
  std::vector<Named> named;
  {
    std::lock_guard lock(namesMu);
    named = names();
  }
  const auto stacks = threadStacks();

  // The heaps: their regions, the bytes in use, and every block of 64 KiB or more. Nothing is
  // allocated while a heap is locked (the lists are reserved before).
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 8);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  std::vector<HeapBlock> regions, big;
  regions.reserve(4096);
  big.reserve(4096);
  std::vector<std::pair<std::size_t, std::size_t>> used(heaps.size());  // bytes, blocks
  for (std::size_t i = 0; i < heaps.size(); ++i) {
    // A heap that cannot be locked is skipped, and its line at the end shows zero blocks and
    // bytes.
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY e{};
    while (HeapWalk(heaps[i], &e)) {
      const auto at = reinterpret_cast<std::uintptr_t>(e.lpData);
      if (e.wFlags & PROCESS_HEAP_REGION) {
        // Once the reserved room is full, further regions are dropped, since growing the vector
        // would allocate under the heap lock.
        if (regions.size() < regions.capacity())
          regions.push_back({at, e.Region.dwCommittedSize, static_cast<int>(i)});
      } else if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
        used[i].first += e.cbData;
        ++used[i].second;
        // The same limit applies here, but a block dropped from this list is already counted in
        // `used`.
        if (e.cbData >= 64 * 1024 && big.size() < big.capacity())
          big.push_back({at, e.cbData, static_cast<int>(i)});
      }
    }
    HeapUnlock(heaps[i]);
  }

  // The address space, allocation by allocation, with the resident pages of what is committed.
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  const std::size_t page = si.dwPageSize;
  std::vector<std::pair<std::uintptr_t, Alloc>> allocs;  // in address order, as walked
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> q;
  auto at = reinterpret_cast<std::uintptr_t>(si.lpMinimumApplicationAddress);
  const auto top = reinterpret_cast<std::uintptr_t>(si.lpMaximumApplicationAddress);
  MEMORY_BASIC_INFORMATION mbi;
  while (at < top && VirtualQuery(reinterpret_cast<void*>(at), &mbi, sizeof mbi) == sizeof mbi) {
    // Advanced before any `continue`, so free and merely reserved regions cannot stall the walk.
    at = reinterpret_cast<std::uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    if (mbi.State == MEM_FREE) continue;
    const auto base = reinterpret_cast<std::uintptr_t>(mbi.AllocationBase);
    // Regions of one allocation are adjacent, so comparing with the last row is enough. The
    // reserved, guard and committed parts of a stack come as separate regions and add up in one
    // row.
    if (allocs.empty() || allocs.back().first != base) allocs.push_back({base, Alloc{}});
    Alloc& a = allocs.back().second;
    a.reserved += mbi.RegionSize;
    if (mbi.State != MEM_COMMIT) continue;
    a.type = mbi.Type;
    a.committed += mbi.RegionSize;
    // Asks in batches of at most 4096 pages, which bounds the size of `q`. With 4 KiB pages, a
    // region of 40 MiB has 10240 pages and takes batches of 4096, 4096 and 2048.
    for (std::size_t done = 0; done < mbi.RegionSize; done += 4096 * page) {
      const std::size_t pages = std::min<std::size_t>(4096, (mbi.RegionSize - done) / page);
      q.assign(pages, {});
      for (std::size_t k = 0; k < pages; ++k) {
        q[k].VirtualAddress = static_cast<char*>(mbi.BaseAddress) + done + k * page;
      }
      if (!QueryWorkingSetEx(GetCurrentProcess(), q.data(),
                             static_cast<DWORD>(pages * sizeof q[0]))) {
        a.resident += pages * page;  // unknown: counted as resident
        continue;
      }
      for (const auto& e : q) {
        if (!e.VirtualAttributes.Valid) continue;
        a.resident += page;
        // Addresses rise through the walk, so the first resident page met is the lowest.
        if (!a.lowestResident)
          a.lowestResident = reinterpret_cast<std::uintptr_t>(e.VirtualAddress);
      }
    }
  }

  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                           sizeof pmc)) {
    emit("total (private usage, working set)", pmc.PrivateUsage, pmc.WorkingSetSize);
  }
  Table<std::string, std::pair<std::size_t, std::size_t>> kinds, modules;
  // Committed bytes, resident bytes and count of the small private allocations that get no line of
  // their own.
  std::size_t smallC = 0, smallR = 0, smallN = 0;
  std::vector<std::pair<std::uintptr_t, std::string>> privates;
  for (const auto& [base, a] : allocs) {
    // Address space that is only reserved uses no memory and appears nowhere in the report.
    if (a.committed == 0) continue;
    const char* kind = a.type == MEM_IMAGE ? "image" : a.type == MEM_MAPPED ? "mapped" : "private";
    kinds[kind].first += a.committed;
    kinds[kind].second += a.resident;
    if (a.type == MEM_IMAGE) {
      wchar_t name[MAX_PATH];
      // A loaded module's handle is the base address of its image, so the allocation base can be
      // passed as one. Images for which no name is returned share the row "?".
      DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(base), name, MAX_PATH);
      auto& m = modules[n ? baseName(std::wstring(name, n)) : "?"];
      m.first += a.committed;
      m.second += a.resident;
      continue;
    }
    if (a.type == MEM_MAPPED) {
      // A DIB section's bits are a mapped section of their own: named back buffers show here.
      for (const auto& n : named) {
        if (n.at >= base && n.at < base + a.reserved)
          emit("mapped, " + n.name, a.committed, a.resident);
      }
      continue;
    }
    if (a.type != MEM_PRIVATE) continue;
    std::string what;
    // For a 1 MiB stack based at 0x100000, the top is 0x200000; a lowest resident page at 0x1F0000
    // gives 64 KiB.
    if (const std::string* stack = stacks.find(base)) {
      // A stack grows down from its top: how deep it has ever been is where its lowest
      // resident page lies.
      what = *stack + ", resident from " +
             kib(a.lowestResident ? base + a.reserved - a.lowestResident : 0) +
             " KiB below its top";
    }
    // Replaces the text so far instead of adding to it; large blocks and names are appended after
    // it.
    for (const auto& r : regions) {
      if (r.at >= base && r.at < base + a.reserved) {
        what = "heap " + std::to_string(r.heap) + " region";
        break;
      }
    }
    std::size_t blocks = 0, bytes = 0;
    std::string sizes;
    // Two blocks of 64 and 128 KiB in a region of heap 0 read "heap 0 region, heap blocks of 64
    // KiB+: 2 with 192 KiB (64 128)".
    for (const auto& b : big) {
      if (b.at >= base && b.at < base + a.reserved) {
        ++blocks, bytes += b.size;
        sizes += (sizes.empty() ? "" : " ") + kib(b.size);
      }
    }
    if (blocks) {
      what += (what.empty() ? "" : ", ") + std::string("heap blocks of 64 KiB+: ") +
              std::to_string(blocks) + " with " + kib(bytes) + " KiB (" + sizes + ")";
    }
    bool hasName = false;
    for (const auto& n : named) {
      if (n.at >= base && n.at < base + a.reserved) {
        what += (what.empty() ? "" : ", ") + n.name;
        hasName = true;
      }
    }
    // Stacks and named blocks keep their own line however small they are. The stack test searches
    // the label for the word that threadStacks() puts in it, so the two must change together.
    if (a.committed < 256 * 1024 && what.find("stack") == std::string::npos && !hasName) {
      smallC += a.committed, smallR += a.resident, ++smallN;
      continue;
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(base));
    emit("private " + std::string(hex) + " " + (what.empty() ? "unidentified" : what), a.committed,
         a.resident);
  }
  // The kind totals were added up before small allocations were set aside, so they include them.
  for (const auto& [k, v] : kinds.rows) emit("kind " + k, v.first, v.second);
  for (const auto& [k, v] : modules.rows) emit("image " + k, v.first, v.second);
  emit("private smaller allocations: " + std::to_string(smallN), smallC, smallR);
  for (std::size_t i = 0; i < heaps.size(); ++i) {
    // Only the bytes in use are known for a heap, so they fill both columns; the second is not a
    // resident size here.
    emit("heap " + std::to_string(i) + " used by " + std::to_string(used[i].second) + " blocks",
         used[i].first, used[i].first);
  }
}

}  // namespace zentar::timing
