#!/usr/bin/python3
# A FUSE file system over a folder that plays a network disk over its quota: it takes every
# write, keeps only the first LIMIT bytes of each open file, and tells ENOSPC only when the
# file is closed. Runs in the foreground: flush_fail_fs.py FOLDER MOUNTPOINT [LIMIT].
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class FlushFail(Operations):
    def __init__(self, root, limit):
        self.root, self.limit, self.written = root, limit, {}

    def path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        st = os.lstat(self.path(path))
        keys = ('st_atime', 'st_ctime', 'st_gid', 'st_mode', 'st_mtime', 'st_nlink', 'st_size',
                'st_uid')
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self.path(path))

    def mkdir(self, path, mode):
        os.mkdir(self.path(path), mode)

    def unlink(self, path):
        os.unlink(self.path(path))

    def rename(self, old, new):
        os.rename(self.path(old), self.path(new))

    def chmod(self, path, mode):
        os.chmod(self.path(path), mode)

    def utimens(self, path, times=None):
        os.utime(self.path(path), times)

    def open(self, path, flags):
        return os.open(self.path(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.path(path), os.O_RDWR | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        self.written[fh] = self.written.get(fh, 0) + len(data)
        if self.written[fh] > self.limit:
            return len(data)  # over the quota: taken, and dropped
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        os.truncate(self.path(path), length)

    def flush(self, path, fh):
        if self.written.get(fh, 0) > self.limit:
            raise FuseOSError(errno.ENOSPC)

    def release(self, path, fh):
        self.written.pop(fh, None)
        os.close(fh)


limit = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
FUSE(FlushFail(sys.argv[1], limit), sys.argv[2], foreground=True)
