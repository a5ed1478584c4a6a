// A folder of one run's own (an upload's command file, packing's inner
// archives, unpacking's scratch and staging folders), made new under a name
// no other run has, mode 0700: a leftover from a crash, or another process
// at the same moment, never meets the run's files. The folder goes, with the
// files directly in it, when the object does.
#ifndef SENDWELL_PLATFORM_SHELL_RUN_FOLDER_H_
#define SENDWELL_PLATFORM_SHELL_RUN_FOLDER_H_

#include <string>

class PrivateRunFolder {
 public:
  // Makes `prefix` followed by six random characters; the prefix names the
  // parent folder (ending in '/') and the start of the folder's name.
  explicit PrivateRunFolder(const std::string& prefix);
  ~PrivateRunFolder();
  PrivateRunFolder(const PrivateRunFolder&) = delete;
  PrivateRunFolder& operator=(const PrivateRunFolder&) = delete;

  // Ends in '/'; "" when the folder could not be made.
  const std::string& path() const { return path_; }
  bool made() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Removes the files (and symlinks) directly in `folder`, then the folder.
// Anything else inside, such as a subfolder, stays, and the folder with it;
// a symlink at `folder` itself is never entered.
void RemoveFolderAndFiles(const std::string& folder);

#endif  // SENDWELL_PLATFORM_SHELL_RUN_FOLDER_H_
