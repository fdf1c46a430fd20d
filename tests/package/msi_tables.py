"""Every table of a built package as sorted rows, for comparing two
packages: the generated product and package codes and the summary's
times and creating tool left out (they differ from build to build)."""
import re
import subprocess
import tempfile


def tables(msi):
    result = {}
    with tempfile.TemporaryDirectory() as scratch:
        names = subprocess.run(["msiinfo", "tables", msi], capture_output=True, text=True, check=True).stdout.split()
        for table in names:
            text = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, check=True,
                                  cwd=scratch).stdout.decode("utf-8", "replace")
            rows = [r for r in text.splitlines()[3:] if not re.match(r"(ProductCode|PackageCode)\t", r)]
            if table == "_SummaryInformation":
                rows = [r for r in rows if r.split("\t")[0] not in ("9", "12", "13")]
            result[table] = sorted(rows)
    return result
