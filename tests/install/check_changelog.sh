#!/usr/bin/env bash
# Checks that the package's changelog parses as a Debian changelog, without
# a warning, and that its latest entry is the version the build makes.
# Usage: check_changelog.sh <changelog> <package> <version>
set -euo pipefail
changelog=$1 package=$2 version=$3
warnings=$(dpkg-parsechangelog -l "$changelog" 2>&1 >/dev/null) || true
if [[ -n $warnings ]]; then
    echo "dpkg-parsechangelog finds fault with $changelog:"
    echo "$warnings"
    exit 1
fi
found_package=$(dpkg-parsechangelog -l "$changelog" -S Source)
found_version=$(dpkg-parsechangelog -l "$changelog" -S Version)
if [[ $found_package != "$package" || $found_version != "$version" ]]; then
    echo "The latest entry of $changelog is $found_package $found_version;" \
        "the build makes $package $version: add an entry for it."
    exit 1
fi
