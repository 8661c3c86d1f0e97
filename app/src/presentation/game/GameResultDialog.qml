import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Mingtu

// The end of a round-based game: a trophy, "游戏结束！", the points, the correct answers and the
// accuracy, and the ways on ("返回", "再玩一次"). It cannot be dismissed by tapping outside.
Dialog {
    id: root
    objectName: "game-result-dialog"

    // What GameController.result holds: score, correctText, accuracyText. (Dialog's own `result`
    // is its accept/reject code.)
    property var gameResult: ({})

    signal playAgain()
    signal backRequested()

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 24
    topPadding: 8

    background: Rectangle {
        radius: 24
        color: AppTheme.palette.surface
        border.width: 1
        border.color: AppTheme.palette.outline
    }

    header: Column {
        topPadding: 24
        spacing: 8
        MtGlyph {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            name: "trophy"
            filled: true
            color: "#F2A900"
            Accessible.role: Accessible.Graphic
            Accessible.name: "奖杯"
        }
        MtText {
            objectName: "game-result-title"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "游戏结束！"
            textStyle: AppTheme.text.titleLarge
            Accessible.role: Accessible.Heading
        }
    }

    Row {
        width: parent.width
        Repeater {
            model: [
                { key: "score", label: "得分", glyph: "star", value: String(root.gameResult.score ?? 0) },
                { key: "correct", label: "正确", glyph: "checkCircle", value: root.gameResult.correctText ?? "0/0" },
                { key: "accuracy", label: "正确率", glyph: "percent", value: root.gameResult.accuracyText ?? "0%" }
            ]
            Column {
                required property var modelData
                objectName: "game-result-" + modelData.key
                width: parent.width / 3
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label + " " + modelData.value
                MtGlyph {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 28
                    height: 28
                    name: modelData.glyph
                    filled: true
                    color: AppTheme.palette.primary
                    Accessible.ignored: true
                }
                MtText {
                    objectName: "game-result-" + modelData.key + "-value"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData.value
                    font.weight: Font.Bold
                    font.pixelSize: 22
                    color: AppTheme.palette.ink
                    Accessible.ignored: true
                }
                MtText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: modelData.label
                    font.pixelSize: 14
                    color: AppTheme.palette.secondaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 24
        bottomPadding: 20
        spacing: 12
        MtPrimaryButton {
            objectName: "game-result-again"
            // Its own width: the kit's button fills its parent, which here is the whole footer.
            width: implicitWidth
            label: "再玩一次"
            glyph: "repeat"
            onClicked: { root.close(); root.playAgain() }
        }
        MtTextButton {
            objectName: "game-result-back"
            // As tall as the raised button's face, so that the two labels line up.
            height: 52
            text: "返回"
            onClicked: { root.close(); root.backRequested() }
        }
    }
}
