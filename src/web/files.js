// The files the page fetched before the run, read-only, behind the C
// library's open, lseek, read and close: all that fopen, fseek, fread and
// fclose need. Any other name is missing.
mergeInto(LibraryManager.library, {
  $openFiles: [],

  __syscall_open__deps: ['$openFiles'],
  __syscall_open: function(path, flags, mode) {
    var contents = Module.files[UTF8ToString(path)];
    if (!contents) return -{{{ cDefine('ENOENT') }}};
    if (flags & {{{ cDefine('O_ACCMODE') }}}) return -{{{ cDefine('EACCES') }}};
    var fd = 3;
    while (openFiles[fd]) fd++;
    openFiles[fd] = {contents: contents, position: 0};
    return fd;
  },

  fd_seek__deps: ['$openFiles'],
  fd_seek: function(fd, {{{ defineI64Param('offset') }}}, whence, newOffset) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    var file = openFiles[fd];
    if (!file) return {{{ cDefine('EBADF') }}};
    var origin = [0, file.position, file.contents.length][whence];
    var position = origin + offset_high * 0x100000000 + (offset_low >>> 0);
    if (origin === undefined || position < 0) return {{{ cDefine('EINVAL') }}};
    file.position = position;
    {{{ makeSetValue('newOffset', '0', 'position', 'i64') }}};
    return 0;
  },

  fd_read__deps: ['$openFiles'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    var file = openFiles[fd];
    if (!file) return {{{ cDefine('EBADF') }}};
    var total = 0;
    for (var i = 0; i < iovcnt; i++) {
      var start = {{{ makeGetValue('iov', 'i * 8', 'i32') }}};
      var length = {{{ makeGetValue('iov', 'i * 8 + 4', 'i32') }}};
      var bytes = file.contents.subarray(file.position, file.position + length);
      HEAPU8.set(bytes, start);
      file.position += bytes.length;
      total += bytes.length;
    }
    {{{ makeSetValue('pnum', '0', 'total', 'i32') }}};
    return 0;
  },

  fd_close__deps: ['$openFiles'],
  fd_close: function(fd) {
    if (!openFiles[fd]) return {{{ cDefine('EBADF') }}};
    delete openFiles[fd];
    return 0;
  },
});
