# The NSIS installers the benchmarks set beside ours, from one generator (sourced by
# bench/install.sh and bench/uninstall.sh; needs $root).
#
# nsis_script OUTFILE MENU SETS BATCHES UNINSTALLER prints the script of an installer OUTFILE that
# installs content/ into $EXEDIR\out; of the example folders only those of SETS (a comma list of
# ide, vc, bc and wat, or none).
# MENU yes: it also writes the uninstall page and makes, in a Start-menu folder "menu" beside the
#   target, the shortcuts an installation of ours makes for the sets: Uninstall.lnk and one per
#   example (the debug shell with its workspace for ide, a command prompt with the set's batch
#   file for the others, each starting in its example's folder).
# BATCHES yes: it writes the command-line sets' batch files too.
# UNINSTALLER yes: Uninstall.lnk starts uninst.exe, written by the installer, whose uninstall
#   section removes both folders as NSIS installers usually do (RMDir /r); else it opens the page.
nsis_folder_of() { case $1 in ide) echo Demomsdev ;; vc) echo Demomsvc ;; bc) echo Demobc ;; wat) echo Demowat ;; esac; }
nsis_batch_of() { case $1 in vc) echo VC ;; bc) echo BC ;; wat) echo WAT ;; esac; }

nsis_script() {
  local outfile=$1 menu=$2 sets=$3 batches=$4 uninstaller=$5 set excluded="" folder batch example
  cat <<NSI
Unicode false
SetCompressor /SOLID lzma
Name "content"
OutFile "$outfile"
InstallDir "\$EXEDIR\\out"
RequestExecutionLevel user
Section
  SetOutPath "\$INSTDIR"
NSI
  for set in ide vc bc wat; do
    case ",$sets," in *",$set,"*) ;; *) excluded+=" /x $(nsis_folder_of "$set")" ;; esac
  done
  echo "  File /r$excluded \"$root/content/*.*\""
  if [ "$menu" = yes ]; then
    cat <<'NSI'
  FileOpen $0 "$INSTDIR\Uninstall.html" w
  FileWrite $0 "<html><body>Delete $INSTDIR and its Start-menu folder.</body></html>$\r$\n"
  FileClose $0
  CreateDirectory "$INSTDIR\..\menu"
  ; the command prompt, as ours finds it: COMSPEC of the running process
  ReadEnvStr $1 COMSPEC
NSI
    if [ "$uninstaller" = yes ]; then
      echo '  CreateShortCut "$INSTDIR\..\menu\Uninstall.lnk" "$INSTDIR\uninst.exe"'
    else
      echo '  CreateShortCut "$INSTDIR\..\menu\Uninstall.lnk" "$INSTDIR\Uninstall.html"'
    fi
    for set in ${sets//,/ }; do
      [ "$set" = none ] && continue
      folder=$(nsis_folder_of "$set") batch=$(nsis_batch_of "$set")
      echo "  CreateDirectory \"\$INSTDIR\\..\\menu\\$folder\""
      if [ -n "$batch" ] && [ "$batches" = yes ]; then
        echo "  FileOpen \$0 \"\$INSTDIR\\Vars$batch.bat\" w"
        echo "  FileWrite \$0 \"SET BRANTOR=\$INSTDIR\$\\r\$\\nSET PATH=%BRANTOR%\\Bin;%PATH%\$\\r\$\\n\""
        echo "  FileClose \$0"
      fi
      for example in Sample Second Serial; do
        echo "  SetOutPath \"\$INSTDIR\\$folder\\$example\""
        if [ -z "$batch" ]; then
          echo "  CreateShortCut \"\$INSTDIR\\..\\menu\\$folder\\$example.lnk\" \"\$INSTDIR\\Bin\\Dbgshell.exe\" '\"\" \"$example.dsw\"'"
        else
          echo "  CreateShortCut \"\$INSTDIR\\..\\menu\\$folder\\$example.lnk\" \"\$1\" '/k \"\$INSTDIR\\Vars$batch.bat\"'"
        fi
      done
    done
  fi
  if [ "$uninstaller" = yes ]; then
    cat <<'NSI'
  WriteUninstaller "$INSTDIR\uninst.exe"
SectionEnd
Section "Uninstall"
  RMDir /r "$INSTDIR\..\menu"
  RMDir /r "$INSTDIR"
SectionEnd
NSI
  else
    echo "SectionEnd"
  fi
}
