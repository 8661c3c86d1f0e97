import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Mingtu

// The placement test: one character at a time with readings to choose from, the count of right
// answers and the way through the questions; then the score ring, the recommended level with its
// camp and the figures of the test. "跳过" asks first, then reports a skipped test.
MtPageBackground {
    id: root
    objectName: "placement-test-page"

    // The route's arguments.
    property var userId: 0
    property string level: "L1"

    readonly property alias controller: controller
    readonly property alias skipDialog: skipDialog
    signal navigationRequested(string location)

    readonly property var insets: AppTheme.pagePadding(width, 20, 16)
    readonly property real contentWidth: Math.min(width - insets.left - insets.right, 560)

    PlacementTestController {
        id: controller
        userId: root.userId || 0
        level: root.level
        scope: AppContext.scope
        onNotice: text => messageBar.show(text)
        onNavigationRequested: location => root.navigationRequested(location)
    }

    MtTitleBar {
        id: titleBar
        objectName: "placement-title-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: controller.showResult ? "测试结果" : "入学测试"
        backVisible: !controller.showResult
        onBack: controller.leave()
    }

    MtTextButton {
        objectName: "placement-skip"
        anchors.right: titleBar.right
        anchors.rightMargin: 8
        anchors.verticalCenter: titleBar.verticalCenter
        z: 2
        visible: !controller.showResult
        enabled: !controller.loading && !controller.saving
        text: "跳过"
        textSize: 16
        onClicked: skipDialog.open()
    }

    Item {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: titleBar.bottom
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "placement-loading"
            anchors.centerIn: parent
            running: visible
            visible: controller.loading
            Accessible.name: "加载中"
        }

        // The question view.
        Item {
            objectName: "placement-question-view"
            anchors.fill: parent
            visible: !controller.loading && !controller.showResult

            Flickable {
                id: questionFlick
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: actionBar.top
                clip: true
                contentWidth: width
                contentHeight: questionColumn.implicitHeight + root.insets.top + 16
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: questionColumn
                    x: (questionFlick.width - width) / 2
                    y: root.insets.top
                    width: root.contentWidth
                    spacing: 18

                    Column {
                        width: parent.width
                        spacing: 10
                        RowLayout {
                            width: parent.width
                            MtText {
                                objectName: "placement-progress-text"
                                Layout.fillWidth: true
                                text: controller.progressText
                                textStyle: AppTheme.text.titleMedium
                            }
                            MtPill {
                                objectName: "placement-correct"
                                label: controller.correctText
                                glyph: "checkCircle"
                                background: "#E6F4EA"
                                foreground: "#2E8B57"
                            }
                        }
                        Rectangle {
                            objectName: "placement-progress-bar"
                            width: parent.width
                            height: 12
                            radius: 6
                            color: AppTheme.palette.lightTrack
                            border.width: 1
                            border.color: AppTheme.palette.outline
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: controller.progressText
                            Rectangle {
                                objectName: "placement-progress-fill"
                                width: parent.width * controller.progress
                                height: parent.height
                                radius: 6
                                color: AppTheme.palette.primary
                                Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                            }
                        }
                    }

                    MtText {
                        objectName: "placement-prompt"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: "这个字读什么？"
                        textStyle: AppTheme.text.headlineMedium
                    }

                    MtPanel {
                        objectName: "placement-character-tile"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, 200)
                        height: width
                        radius: 36
                        padding: 0
                        gradient: Gradient {
                            GradientStop { position: 0.0; color: "#FFFFFF" }
                            GradientStop { position: 1.0; color: AppTheme.palette.softPeach }
                        }
                        Text {
                            objectName: "placement-character"
                            anchors.centerIn: parent
                            text: controller.character
                            color: AppTheme.palette.ink
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 120
                            font.weight: Font.Bold
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }

                    Grid {
                        id: optionGrid
                        objectName: "placement-options"
                        width: parent.width
                        columns: 2
                        spacing: 14
                        readonly property real cellWidth: (width - spacing) / 2
                        // By count, so that the tiles stay while their states change (and
                        // their colours can change over 200 ms).
                        Repeater {
                            model: controller.options.length
                            PlacementOption {
                                required property int index
                                width: optionGrid.cellWidth
                                option: controller.options[index] || ({})
                                enabled: !controller.answered && !controller.saving
                                onClicked: controller.selectOption(index)
                            }
                        }
                    }
                }
            }

            Item {
                id: actionBar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 56 + 16 + root.insets.bottom

                MtPrimaryButton {
                    objectName: "placement-main-action"
                    x: (parent.width - width) / 2
                    y: 8
                    width: root.contentWidth
                    label: controller.mainActionLabel
                    glyph: controller.answered ? "arrowRight" : "check"
                    busy: controller.saving
                    enabled: controller.mainActionEnabled
                    onClicked: controller.mainAction()
                }
            }
        }

        // The result view.
        Flickable {
            id: resultFlick
            objectName: "placement-result-view"
            anchors.fill: parent
            visible: controller.showResult
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, resultColumn.implicitHeight + root.insets.top + root.insets.bottom)
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: resultColumn
                x: (resultFlick.width - width) / 2
                y: Math.max(root.insets.top, (resultFlick.height - implicitHeight) / 2)
                width: root.contentWidth
                spacing: 20

                Item {
                    objectName: "placement-score-ring"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 180
                    height: 180
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: controller.skipped ? "测试已跳过" : controller.score + " 分"

                    MtProgressRing {
                        id: ring
                        objectName: "placement-ring"
                        anchors.fill: parent
                        value: controller.scoreRatio
                        thickness: 16
                        color: controller.scoreLow ? "#F28C28" : "#2E8B57"
                        trackColor: AppTheme.palette.lightTrack
                    }
                    Column {
                        anchors.centerIn: parent
                        Text {
                            objectName: "placement-score"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: controller.skipped ? "—" : controller.score
                            color: ring.color
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 56
                            font.weight: Font.Black
                            Accessible.ignored: true
                        }
                        Text {
                            objectName: "placement-score-unit"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: controller.skipped ? "已跳过" : "分"
                            color: AppTheme.palette.secondaryText
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 16
                            Accessible.ignored: true
                        }
                    }
                }

                MtPanel {
                    objectName: "placement-level-card"
                    width: parent.width
                    padding: 20
                    color: "#FFF8EF"

                    Column {
                        width: parent.width
                        spacing: 6
                        MtText {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: "AI推荐级别"
                            textStyle: AppTheme.text.bodyMedium
                        }
                        MtText {
                            objectName: "placement-level"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: controller.levelLine
                            textStyle: AppTheme.text.displayMedium
                            color: AppTheme.palette.deepAccent
                        }
                        MtText {
                            objectName: "placement-level-description"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: controller.levelDescription
                            textStyle: AppTheme.text.bodyMedium
                        }
                    }
                }

                // A skipped test answered nothing: no figures of right and wrong answers.
                MtText {
                    objectName: "placement-result-skipped"
                    visible: controller.skipped
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "这次跳过了测试，先从启蒙营开始学习"
                    textStyle: AppTheme.text.bodyLarge
                }

                Row {
                    objectName: "placement-result-figures"
                    visible: !controller.skipped
                    width: parent.width
                    Repeater {
                        model: [
                            { key: "correct", label: "正确", value: controller.correctCount, colour: "#2E8B57" },
                            { key: "wrong", label: "错误", value: controller.wrongCount, colour: "#D64532" },
                            { key: "total", label: "总题数", value: controller.questionCount, colour: "#2F7FD8" }
                        ]
                        Column {
                            required property var modelData
                            objectName: "placement-result-" + modelData.key
                            width: parent.width / 3
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + " " + modelData.value
                            Text {
                                objectName: "placement-result-" + modelData.key + "-value"
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.value
                                color: modelData.colour
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 30
                                font.weight: Font.Black
                                Accessible.ignored: true
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: modelData.label
                                color: AppTheme.palette.secondaryText
                                font.family: AppTheme.fontFamily
                                font.pixelSize: 14
                                Accessible.ignored: true
                            }
                        }
                    }
                }

                MtPrimaryButton {
                    objectName: "placement-start"
                    width: parent.width
                    label: "开始学习"
                    glyph: "play"
                    onClicked: controller.finish()
                }
            }
        }
    }

    Dialog {
        id: skipDialog
        objectName: "placement-skip-dialog"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(root.width - 48, 400)
        modal: true
        closePolicy: Popup.CloseOnEscape
        title: "跳过测试"
        padding: 24
        topPadding: 8

        background: Rectangle {
            radius: 24
            color: AppTheme.palette.surface
            border.width: 1
            border.color: AppTheme.palette.outline
        }

        header: Row {
            leftPadding: 24
            topPadding: 24
            spacing: 10
            MtGlyph {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                name: "hand"
                filled: true
                color: AppTheme.palette.primary
                Accessible.ignored: true
            }
            MtText {
                objectName: "placement-skip-title"
                anchors.verticalCenter: parent.verticalCenter
                text: skipDialog.title
                textStyle: AppTheme.text.titleLarge
                Accessible.role: Accessible.Heading
            }
        }

        MtText {
            objectName: "placement-skip-text"
            width: parent.width
            text: "跳过测试将使用默认级别（L1启蒙营），确定要跳过吗？"
            textStyle: AppTheme.text.bodyLarge
            lineHeight: 1.3
        }

        footer: Row {
            layoutDirection: Qt.RightToLeft
            rightPadding: 16
            bottomPadding: 16
            spacing: 8
            MtTextButton {
                objectName: "placement-skip-confirm"
                text: "确定跳过"
                textColor: "#D64532"
                onClicked: {
                    skipDialog.close()
                    controller.confirmSkip()
                }
            }
            MtTextButton {
                objectName: "placement-skip-cancel"
                text: "继续测试"
                textColor: AppTheme.palette.secondary
                onClicked: skipDialog.close()
            }
        }
    }

    MtMessageBar {
        id: messageBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        bottomMargin: 100
    }
}
