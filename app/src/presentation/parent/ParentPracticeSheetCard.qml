import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Mingtu

// "练习纸": the characters of the last seven days or of one lesson as an A4 sheet of 田字格 rows,
// opened with the desktop's viewer to print, or saved where the parent chooses.
Column {
    id: root

    property PracticeSheetController sheet
    // Which characters: "recent" or "lesson".
    property string source: "recent"

    spacing: 14

    function make(target) {
        if (root.source === "recent")
            root.sheet.printRecent(target)
        else
            root.sheet.printLesson(volume.value, unit.value, lesson.value, target)
    }

    ParentSectionHeading { text: "练习纸" }

    MtPanel {
        objectName: "practice-sheet-card"
        width: parent.width
        padding: 16
        radius: 20
        implicitHeight: body.implicitHeight + 32

        Column {
            id: body
            width: parent.width
            spacing: 12

            MtText {
                width: parent.width
                text: "把学过的字做成 A4 田字格练习纸：拼音、笔顺、描红和词语，打印出来陪孩子一起写。"
                textStyle: AppTheme.text.bodyMedium
                color: AppTheme.palette.secondaryText
                wrapMode: Text.Wrap
            }

            RadioButton {
                objectName: "practice-sheet-recent"
                text: "最近 7 天学的字"
                checked: root.source === "recent"
                onClicked: root.source = "recent"
                font.family: AppTheme.fontFamily
                Accessible.name: text
            }

            Flow {
                width: parent.width
                spacing: 6

                RadioButton {
                    objectName: "practice-sheet-lesson"
                    text: "一课的字："
                    checked: root.source === "lesson"
                    onClicked: root.source = "lesson"
                    font.family: AppTheme.fontFamily
                    Accessible.name: "一课的字"
                }
                LessonNumber { id: volume; key: "volume"; unitName: "册"; maximum: 5; onModified: root.source = "lesson" }
                LessonNumber { id: unit; key: "unit"; unitName: "单元"; maximum: 10; onModified: root.source = "lesson" }
                LessonNumber { id: lesson; key: "lesson"; unitName: "课"; maximum: 10; onModified: root.source = "lesson" }
            }

            Row {
                spacing: 12

                MtPrimaryButton {
                    objectName: "practice-sheet-open"
                    width: implicitWidth
                    label: "生成并打开"
                    glyph: "pencil"
                    busy: root.sheet ? root.sheet.busy : false
                    enabled: root.sheet && !root.sheet.busy
                    onClicked: root.make("")
                }
                MtOutlinedButton {
                    objectName: "practice-sheet-save-as"
                    text: "另存为…"
                    enabled: root.sheet && !root.sheet.busy
                    onClicked: saveDialog.open()
                }
            }
        }
    }

    // "第 [n] 册": one coordinate of the lesson; changing it chooses the lesson.
    component LessonNumber: Row {
        property string key
        property string unitName
        property int maximum
        readonly property alias value: spin.value
        signal modified()
        spacing: 4
        Accessible.role: Accessible.Grouping
        Accessible.name: "第" + spin.value + unitName
        MtText { anchors.verticalCenter: parent.verticalCenter; text: "第"; Accessible.ignored: true }
        SpinBox {
            id: spin
            objectName: "practice-sheet-" + parent.key
            from: 1
            to: parent.maximum
            value: 1
            editable: true
            font.family: AppTheme.fontFamily
            Accessible.name: "第几" + parent.unitName
            onValueModified: parent.modified()
        }
        MtText { anchors.verticalCenter: parent.verticalCenter; text: parent.unitName; Accessible.ignored: true }
    }

    FileDialog {
        id: saveDialog
        title: "保存练习纸"
        fileMode: FileDialog.SaveFile
        nameFilters: ["PDF 文件 (*.pdf)"]
        defaultSuffix: "pdf"
        onAccepted: root.make(selectedFile)
    }
}
