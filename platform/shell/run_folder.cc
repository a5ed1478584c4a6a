#include "platform/shell/run_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include "platform/shell/file_system.h"

PrivateRunFolder::PrivateRunFolder(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern + '/';
}

PrivateRunFolder::~PrivateRunFolder() {
  if (made()) RemoveFolderAndFiles(path_);
}

void RemoveFolderAndFiles(const std::string& folder) {
  std::string bare = folder;
  while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
  auto info = FindFile(bare);
  if (!info || !info->isDirectory) return;
  for (const std::string& name : ListFolder(bare)) DeleteFile(bare + "/" + name);
  rmdir(bare.c_str());
}
