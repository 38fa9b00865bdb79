# The Debian package, made by `cpack -G DEB` in the build (scripts/build-package):
# orvane_<version>_<arch>.deb holding what `cmake --install` puts under /usr.
# Its Depends come from dpkg-shlibdeps on the installed programs, so they
# follow the libraries the build links.
set(ORVANE_PACKAGE_MAINTAINER "Orvane maintainers <maintainers@orvane.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${ORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVANE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a video at its keyframes and sort them into classes")
# The summary above is the Description line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvane reads a video, as a folder of frames or a video file, and cuts it
at its keyframes: corner features are tracked from frame to frame by optical
flow, and a frame whose track score is an outlier starts a new segment. The
keyframes are sorted into classes of similar content by ORB feature matching
or by grid histograms, and a CSV file of keyframe and class numbers is
written. The stages that run are named in a pipeline file and set up in a
settings file.
.
Besides orvane, the package holds orvane-sheet, which draws a result's
classes as a contact sheet; orvane-plot, which draws the trace of a run's
keyframe decisions; orvane-scenes, which lists, splits and pictures the
scenes of a result; orvane-batch, which runs many inputs resumably, here or
on a Slurm cluster; and orvane-extract-frames, which turns a video into a
folder of frames. Example pipelines and a sample clip are in
/usr/share/orvane/examples.")
# Installed files are the build's own: strip them as Debian's packages are.
set(CPACK_STRIP_FILES ON)
# Whatever the umask of the build, the folders the package makes are 0755.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
